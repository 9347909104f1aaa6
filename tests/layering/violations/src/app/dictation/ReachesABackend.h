#pragma once

#include "platform/linux/pulse/PulseServer.h"
