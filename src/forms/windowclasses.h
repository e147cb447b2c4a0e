#pragma once

namespace qv::forms {

// Registers this library's window classes so they can be created by name.
void registerWindowClasses();

} // namespace qv::forms
