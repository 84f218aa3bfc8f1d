// The default report logo ("KORVAN.JPG"), our own drawing, carried inside the module. Its bytes
// are resources/KORVAN.JPG itself, compiled in at build time (zade_embed_file in CMakeLists.txt).
#include <cstddef>
#include <vector>

#include "suite/report/render.h"

namespace zade {

extern const unsigned char kKorvanJpg[];
extern const std::size_t kKorvanJpgLen;

namespace {
struct RegisterLogo {
  RegisterLogo() { report::registerImage("KORVAN.JPG", std::vector<unsigned char>(kKorvanJpg, kKorvanJpg + kKorvanJpgLen)); }
} gRegisterLogo;
}  // namespace

}  // namespace zade
