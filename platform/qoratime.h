// The local calendar time, from any thread.
#pragma once

#include <ctime>

namespace qora {

// Fills local with the local time of t; false when t cannot be converted.
bool LocalTime(std::time_t t, std::tm& local);

}  // namespace qora
