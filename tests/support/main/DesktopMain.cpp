/*
 * Runs the tests in the environment it was started with, unchanged.
 */
#include "tests/support/main/Testing.h"

int main(int argc, char** argv)
{
    return sollerin::runTests(argc, argv);
}
