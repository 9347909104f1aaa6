#pragma once

#include "app/runtime/Result.h"
