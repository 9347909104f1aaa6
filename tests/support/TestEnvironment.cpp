// Part of every test program (see quillvoce_add_tests): no test can reach the real user's files.
#include "TestEnvironment.h"
