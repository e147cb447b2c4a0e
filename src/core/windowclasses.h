#pragma once

namespace qv::core {

// Registers this library's window classes so they can be created by name.
void registerWindowClasses();

} // namespace qv::core
