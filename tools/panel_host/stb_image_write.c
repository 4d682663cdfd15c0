// stb's PNG writer, compiled once (libstb-dev ships the header).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
