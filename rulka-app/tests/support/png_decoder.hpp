// stb_image's PNG decoder for the tests that read pictures back, private to
// the including file (stb comes in as a system header, so its warnings stay
// out).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
