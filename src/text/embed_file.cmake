# Writes a C++ source that holds the bytes of INPUT as the array returned by FUNCTION (in
# namespace text, or NAMESPACE when given). Run as: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=...
# [-DNAMESPACE=...] -P embed_file.cmake
if(NOT DEFINED NAMESPACE)
    set(NAMESPACE text)
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 32 bytes so the generated file stays readable.
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${name}; do not edit.
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {
namespace {
alignas(16) const std::uint8_t BYTES[${size}] = {
    ${bytes}
};
} // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return BYTES; }

} // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
