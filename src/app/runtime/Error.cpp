#include "app/runtime/Error.h"

#include <QtGlobal>

namespace quillvoce {

Error Error::fromErrno(int errnum) {
    // qt_error_string uses the reentrant strerror, safe on any thread.
    return Error(ErrorDomain::system, errnum, qt_error_string(errnum));
}

} // namespace quillvoce
