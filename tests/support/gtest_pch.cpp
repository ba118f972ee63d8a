// Nothing of its own: the target that compiles gtest.h once for every
// GoogleTest program (ringsift_gtest_program in CMakeLists.txt).
