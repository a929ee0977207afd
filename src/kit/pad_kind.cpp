/*
 * Locates the built-in kit on disk, trying folders relative to the executable before the source
 * tree, and names each pad's file inside a kit folder.
 */
#include "kit/pad_kind.h"

#include "platform/paths.h"

#include <string>
#include <system_error>

namespace kit {

std::filesystem::path resources_dir_from(const std::filesystem::path& executable_dir) {
    auto has_kit = [](const std::filesystem::path& folder) {
        std::error_code error;
        // The error_code overload makes a folder that cannot be examined count as lacking the kit
        // instead of throwing.
        return std::filesystem::exists(folder / "Kit", error);
    };
    for (const std::filesystem::path& candidate :
         {executable_dir.parent_path() / "Resources", executable_dir / "Resources",
          executable_dir.parent_path() / "share" / "quillon" / "Resources"}) {
        if (has_kit(candidate))
            return candidate;
    }
    // Returned without a check, so the caller may get a folder that does not exist.
    return std::filesystem::path(QUILLON_SOURCE_DIR) / "resources";
}

std::filesystem::path resources_dir() {
    return resources_dir_from(platform::executable_dir().value_or(std::filesystem::path(".")));
}

std::filesystem::path kit_file(const std::filesystem::path& kit_folder, std::size_t pad) {
    // pad must be below PAD_COUNT; pad 1 gives "perc.wav", from the stem and not the display name.
    return kit_folder / (std::string(pad_info(pad).kit_stem) + ".wav");
}

} // namespace kit
