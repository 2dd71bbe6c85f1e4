#include "logging/log.hpp"

namespace vandorelle::logging {

// Placeholder until the logger is installed: nothing is recorded.
bool enabled(Level, std::string_view) { return false; }

void emit(Level, std::string_view, std::string_view, std::initializer_list<Field>) {}

}  // namespace vandorelle::logging
