// The entry answers of conformance.h, run against the engine linked into this test (the engine or
// the fake, by the CMake target).
#include "print/engine/real/conformance.h"

TEST(EngineConformance, AnswersWhatTheProgramsRelyOn) { print::engine::conformance::checkEntryAnswers(); }
