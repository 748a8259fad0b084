/*
 * Uses the reentrant localtime_s or localtime_r, which never touch a shared static result.
 */
#include "qoratime.h"

namespace qora {

bool LocalTime(std::time_t t, std::tm& local) {
#if defined(_WIN32)
    return localtime_s(&local, &t) == 0;
#else
    return localtime_r(&t, &local) != nullptr;
#endif
}

}  // namespace qora
