#pragma once

#include <string_view>

namespace corvell::desktop {

// The page names the Windows interface fonts first ("Segoe UI Variable Text", "Microsoft YaHei
// UI", "Segoe UI"). Linux has none of them, and looking each one up for every face the first frame
// uses costs WebKit about 100 ms of start-up before it falls back to sans-serif and then, character
// by character, to a CJK font. This user style sheet names the Linux counterpart of the Chinese
// interface font directly; sans-serif stays the fallback where it is not installed.
inline constexpr std::string_view kLinuxInterfaceFonts =
    R"css(:root { font-family: "Noto Sans CJK SC", sans-serif !important; })css";

}  // namespace corvell::desktop
