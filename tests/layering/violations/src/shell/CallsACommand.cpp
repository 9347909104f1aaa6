#include "cli/ExitStatus.h"
