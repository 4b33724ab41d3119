// render_icon: draws the app's SVG icon as square PNG images for the hicolor icon theme.
//   render_icon <icon.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/apps/com.corvell.desktop.png for each size.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

// Sizes are drawn in argument order, and the first failure stops the run, leaving the images of
// earlier sizes on disk. Exits 2 for bad arguments, 1 when reading or saving fails.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: render_icon <icon.svg> <output folder> <size>...\n";
    return 2;
  }
  const std::filesystem::path output = argv[2];
  for (int i = 3; i < argc; ++i) {
    // atoi gives 0 for text without a leading number, which the check below rejects; "48x" still
    // counts as 48.
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::cerr << "render_icon: bad size " << argv[i] << '\n';
      return 2;
    }
    GError* error = nullptr;
    // The scaling keeps the aspect ratio, so a 2:1 drawing at size 48 comes out 48 by 24.
    GdkPixbuf* image = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
    if (image == nullptr) {
      std::cerr << "render_icon: cannot read " << argv[1] << ": " << error->message << '\n';
      g_error_free(error);
      return 1;
    }
    const auto folder = output / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(folder);
    const auto file = (folder / "com.corvell.desktop.png").string();
    // The nullptr ends the list of PNG options.
    const bool saved = gdk_pixbuf_save(image, file.c_str(), "png", &error, nullptr) != FALSE;
    // Released before the check so that both outcomes free the image.
    g_object_unref(image);
    if (!saved) {
      std::cerr << "render_icon: cannot write " << file << ": " << error->message << '\n';
      g_error_free(error);
      return 1;
    }
  }
  return 0;
}
