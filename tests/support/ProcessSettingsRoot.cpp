// Linked into every test program: from its first instruction to its last the program's
// settings live in a place of its own, so that no test reads or changes the connect string of
// the person who runs the tests, not even one that forgets its own sandbox.
#include "TestSettingsRoot.h"

namespace {
const morv::test::TestSettingsRoot processRoot;
} // namespace
