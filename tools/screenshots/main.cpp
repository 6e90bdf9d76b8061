// Makes the README's pictures: runs the viewer and the demo on the support library's terminal
// emulator, brings each to a screen worth showing and draws that screen as SVG.
//
//   screenshots --write DIR   writes the pictures into DIR (make screenshots)
//   screenshots --check DIR   compares them with the pictures in DIR; names every picture
//                             that differs, is missing or is no longer made, and fails
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>  // IWYU pragma: keep
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/harness.h"
#include "tools/screenshots/screen_svg.h"

namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 10000ms;

struct Picture {
  std::string file;
  std::string svg;
};

void require(const support::WaitResult& result) {
  if (!result) throw std::runtime_error(result.message);
}

std::string draw(const support::Session& session, const std::string& title) {
  screenshots::SvgOptions options;
  options.title = title;
  return screenshots::screen_svg(session.screen(), options);
}

// The viewer on the sample text, as make run shows it, and the banner it leaves on leaving.
// The terminal has a row below the 25 of the picture: at the end the shell's cursor goes
// below the picture, which on exactly 25 rows would scroll the banner's top row away.
void viewer_pictures(std::vector<Picture>& pictures) {
  support::LaunchOptions options;
  options.argv = {READ_PROGRAM, "WELCOME.TXT"};
  options.working_directory = SAMPLES_DIR;
  options.rows = 26;
  support::Session session(options);
  require(session.wait_for_text(1, 1, " Line: 1 ", deadline));
  require(session.settle(200ms, deadline));
  pictures.push_back({"read-first-screen.svg", draw(session, "read showing WELCOME.TXT")});

  session.type(support::key::esc);
  require(session.wait_for_exit(deadline));
  pictures.push_back({"read-closing-banner.svg", draw(session, "read's closing banner")});
}

// The demo's first entry screen, the example box of the README over it, and the closing
// screen after the question is answered with N.
void demo_pictures(std::vector<Picture>& pictures) {
  support::LaunchOptions options;
  options.argv = {BOXDEMO_PROGRAM};
  support::Session session(options);
  require(session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.row_text(2, 17, 7) == "   top%" && s.cursor().visible && s.cursor().row == 3;
      },
      "the entry screen", deadline));
  require(session.settle(200ms, deadline));
  pictures.push_back({"boxdemo-entry.svg", draw(session, "boxdemo asking for a box")});

  session.type("5,15,40,1,14,4");
  session.type(support::key::enter);
  require(session.wait_until([](const support::EmulatorScreen& s) { return !s.cursor().visible; },
                             "the box drawn", deadline));
  require(session.settle(200ms, deadline));
  pictures.push_back({"boxdemo-box.svg", draw(session, "boxdemo's box with its shadow")});

  session.type("x");
  require(session.wait_for_text(12, 12, " PRESS 'Y'", deadline));
  // Keys typed before the question's wait begins are thrown away: answer once it is quiet.
  require(session.settle(200ms, deadline));
  session.type("n");
  require(session.wait_for_text(16, 24, "Hope you liked this little demo...", deadline));
  require(session.settle(200ms, deadline));
  pictures.push_back({"boxdemo-closing.svg", draw(session, "boxdemo's closing screen")});
  session.type("k");
  require(session.wait_for_exit(deadline));
}

// The first line where two texts differ, from 1.
int first_different_line(const std::string& a, const std::string& b) {
  int line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\n') ++line;
  }
  return line;
}

int write_pictures(const std::vector<Picture>& pictures, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const Picture& picture : pictures) {
    std::ofstream out(dir / picture.file, std::ios::binary);
    out << picture.svg;
    if (!out.flush()) {
      std::cerr << "cannot write " << (dir / picture.file).string() << "\n";
      return 1;
    }
    std::cout << "wrote " << (dir / picture.file).string() << "\n";
  }
  return 0;
}

int check_pictures(const std::vector<Picture>& pictures, const std::filesystem::path& dir) {
  int stale = 0;
  std::set<std::string> made;
  for (const Picture& picture : pictures) {
    made.insert(picture.file);
    const std::filesystem::path path = dir / picture.file;
    if (!std::filesystem::exists(path)) {
      std::cout << path.string() << ": missing\n";
      ++stale;
      continue;
    }
    const std::string committed = support::file_text(path);
    if (committed != picture.svg) {
      std::cout << path.string() << ": no longer what the program draws (line "
                << first_different_line(committed, picture.svg) << " differs)\n";
      ++stale;
    }
  }
  if (std::filesystem::is_directory(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".svg" && !made.contains(name)) {
        std::cout << entry.path().string() << ": no longer made\n";
        ++stale;
      }
    }
  }
  if (stale > 0) {
    std::cout << "Make the pictures again with `make screenshots` and commit them.\n";
    return 1;
  }
  std::cout << pictures.size() << " pictures match what the programs draw\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "--write" && mode != "--check") {
    std::cerr << "usage: " << argv[0] << " --write|--check DIR\n";
    return 2;
  }
  std::vector<Picture> pictures;
  try {
    viewer_pictures(pictures);
    demo_pictures(pictures);
  } catch (const std::exception& error) {
    std::cerr << "screenshots: " << error.what() << "\n";
    return 2;
  }
  return mode == "--write" ? write_pictures(pictures, argv[2]) : check_pictures(pictures, argv[2]);
}
