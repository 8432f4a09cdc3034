#include "about/registry.h"

#include <array>
#include <cstdio>

namespace tavrel {

namespace {

std::string DwordText(const unsigned char* data, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size && i < 4; ++i) {
        value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%X", static_cast<unsigned>(value));
    return std::string("&H") + digits.data();
}

} // namespace

bool GetKeyValue(Registry& registry, std::uint32_t keyRoot, std::string_view keyName, std::string_view subKeyRef,
                 std::string& keyVal)
{
    Registry::Key key = 0;
    if (!registry.OpenKey(keyRoot, keyName, kKeyQueryValue, key)) {
        keyVal.clear();
        return false;
    }

    std::array<unsigned char, kRegistryValueBufferSize> data{};
    std::uint32_t type = 0;
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    // An empty value names nothing; a size beyond the buffer would read past it.
    if (!registry.QueryValue(key, subKeyRef, type, data.data(), size) || size == 0 || size > data.size()) {
        keyVal.clear();
        registry.CloseKey(key);
        return false;
    }

    std::uint32_t used = size;
    if (data[size - 1] == 0) {
        --used;
    }
    if (type == kRegSz) {
        keyVal.assign(data.begin(), data.begin() + used);
    } else if (type == kRegDword) {
        // The whole number, whatever its bytes: a zero byte inside it is a digit.
        keyVal = DwordText(data.data(), size);
    }
    registry.CloseKey(key);
    return true;
}

} // namespace tavrel
