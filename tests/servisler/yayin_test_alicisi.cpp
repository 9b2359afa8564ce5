// The casting tests' CastV2 receiver (tests/telvora/test_alici), built into this program
// too for the controller's picture link.

#include "telvora/test_alici.cpp" // NOLINT(bugprone-suspicious-include)
