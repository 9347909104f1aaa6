#pragma once

#include "core/RawValue.h"
#include <QObject>
