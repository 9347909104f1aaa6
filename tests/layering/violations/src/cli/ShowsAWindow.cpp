#include "ui/Overlay.h"
