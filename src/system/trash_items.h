#pragma once

// The desktop trash of a Linux home ($XDG_DATA_HOME/Trash): each item in its "files" folder has
// an info file in "info" that says where it came from and when it was deleted.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/time_text.h"

namespace corvell {

// The deletion time an info file gives ("DeletionDate=YYYY-MM-DDThh:mm:ss" in its "[Trash Info]"
// group). The trash writes local time without a zone; it is read as UTC, at most a day off,
// which no rule counting whole weeks or months can feel. None for text that holds no such line.
[[nodiscard]] std::optional<UtcTime> trash_deletion_time(std::string_view info_text);

// When the item `name` of the trash whose "files" folder is `files_folder` was deleted, from
// its info file (a bounded read that never waits on a pipe). None when the info cannot be read
// or says none.
[[nodiscard]] std::optional<UtcTime> trash_item_deleted_at(
    const std::filesystem::path& files_folder, const std::filesystem::path& name);

}  // namespace corvell
