# Turns a script file into a C++ source that defines it as UTF-16 text:
#   cmake -DINPUT=<file.js> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_script.cmake
# The script must be ASCII (escapes stand for other characters). Full-line //
# comments, blank lines and leading indentation are dropped: the engine parses
# the text on every load, and they mean nothing to it.
file(READ "${INPUT}" text)
string(REPLACE "\r" "" text "\n${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n//[^\n]*" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(REGEX REPLACE "^\n" "" text "${text}")
if(text MATCHES "[^\n\t -~]")
  message(FATAL_ERROR "${INPUT}: only printable ASCII is allowed; write other characters as escapes")
endif()
# One character per element: the text is ASCII, so a byte is a UTF-16 unit.
file(WRITE "${OUTPUT}.tmp" "${text}")
file(READ "${OUTPUT}.tmp" hex HEX)
file(REMOVE "${OUTPUT}.tmp")
string(LENGTH "${hex}" hexLength)
math(EXPR length "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," units "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " units "${units}")
file(WRITE "${OUTPUT}.new"
"// Generated from ${INPUT} by embed_script.cmake: do not edit.
#include <cstddef>
#include <string_view>

namespace tovrel::detail {

namespace {
constexpr char16_t kText[] = {
  ${units}0};
}  // namespace

extern const std::u16string_view ${SYMBOL}(kText, ${length});

}  // namespace tovrel::detail
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
