#pragma once

namespace qv::documents {

// Registers this library's window classes so they can be created by name.
void registerWindowClasses();

} // namespace qv::documents
