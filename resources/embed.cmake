# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DSYMBOL=name -P embed.cmake
# Writes a C++ source that holds INPUT's bytes as an initialised array, seen as
# the constant span NAMESPACE::SYMBOL.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "embed: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// The bytes of ${name}, embedded at build time.
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {
namespace {
constexpr std::uint8_t kBytes[] = {
${bytes}
};
}  // namespace
extern const std::span<const std::uint8_t> ${SYMBOL}(kBytes);
}  // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
