// Build-time tool: writes the packaging icons as PNG files from the drawn icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>

#include "vantorel_lib/app_icon.hpp"

// Draws the icon separately at each size and saves it in the given folder, stopping at the first
// failed save. Exits with 2 on wrong usage, 1 on a failed save.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <output folder>\n");
    return 2;
  }
  // "@2x" marks double density, so the 128-point icon is drawn 256 pixels wide.
  const struct {
    int size;
    const char* name;
  } icons[] = {{32, "32x32.png"}, {128, "128x128.png"}, {256, "128x128@2x.png"}};
  for (const auto& icon : icons) {
    auto pixels = vantorel_lib::app_icon::draw_rgba(icon.size);
    // The pixbuf borrows the buffer without copying or freeing it, so `pixels` must outlive
    // `image`. Rows are tightly packed RGBA: 128 bytes each at size 32.
    GdkPixbuf* image = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size,
                                                icon.size * 4, nullptr, nullptr);
    const std::string path = std::string(argv[1]) + "/" + icon.name;
    GError* error = nullptr;
    if (!gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), error != nullptr ? error->message : "failed");
      return 1;
    }
    g_object_unref(image);
  }
  return 0;
}
