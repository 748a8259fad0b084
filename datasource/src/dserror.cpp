/*
 * Turns internal failures into message texts and throws them: each raising function throws an
 * ErrorText led by the error number and naming up to two subjects, while the assertion form names
 * the failed condition and its source position.
 */
#include "dserror.h"

SystemFileException::SystemFileException(long number, std::string condition, const char* file,
                                         int line)
    : fNumber(number), fCondition(std::move(condition)), fFile(file), fLine(line) {
    // Built once here, so what() can hand out a pointer that stays valid for the exception's whole
    // life.
    fWhat = "Datasource error # " + std::to_string(number) + " involving " + fCondition;
}

void RaiseError(long number) { throw ErrorText("Datasource error # " + std::to_string(number)); }

void RaiseError(long number, const std::string& what) {
    throw ErrorText("Datasource error # " + std::to_string(number) + " involving " + what);
}

void RaiseError(long number, const std::string& what, const std::string& what2) {
    throw ErrorText("Datasource error # " + std::to_string(number) + " involving " + what +
                    " and " + what2);
}

void RaiseAssertion(const char* condition, const char* file, int line) {
    throw ErrorText(std::string("Assertion failed: ") + condition + ", " + file + ":" +
                    std::to_string(line));
}
