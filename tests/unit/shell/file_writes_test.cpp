// Every file the program writes in the user's folders, against things planted where the
// file or its temporary copy goes: the content lands in a fresh regular file of its own and
// nothing planted is followed, written through or waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/atomic_file.hpp"
#include "shell/autostart.hpp"
#include "shell/nosandbox.hpp"
#include "support/planted_fifo.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// One row of the table: how to run a writer, where its file must appear and what that file must
// look like.
struct Writer {
  const char* name;
  fs::path relative;                           // below the test's home folder
  std::function<void(const fs::path&)> write;  // given the home folder
  std::string starts_with;                     // what the written file begins with
  mode_t mode;
};

std::vector<Writer> writers() {
  return {
      {"autostart entry", "autostart/quorlin.desktop",
       [](const fs::path& home) {
         // Set inside the call because each run gets a fresh home folder, known only when the
         // writer is invoked.
         test::ScopedEnv config("XDG_CONFIG_HOME", home.c_str());
         EXPECT_EQ(set_autostart(true).value(), json(true));
       },
       "[Desktop Entry]\n", 0644},
      {"no-sandbox marker", "com.quorlin.desktop/.nosandbox",
       [](const fs::path& home) {
         EXPECT_TRUE(write_nosandbox_marker(home / "com.quorlin.desktop" / ".nosandbox").ok());
       },
       "1", 0600},
      {"shared writer", "data/file",
       [](const fs::path& home) {
         // A mode unlike the other two rows shows that the shared writer applies the one it is
         // given.
         EXPECT_TRUE(write_file_atomically(home / "data" / "file", "1 2 3", 0640).ok());
       },
       "1 2 3", 0640},
  };
}

enum class Plant {
  link_at_file,
  link_at_old_temp_name,
  second_name_of_victim,
  fifo_at_file,
  fifo_at_old_temp_name
};

// Runs each writer against each plant, 3 times 5 runs, each in its own home so that nothing
// carries over from the run before.
TEST(FileWrites, NothingPlantedIsFollowedWrittenThroughOrWaitedOn) {
  const std::pair<Plant, const char*> plants[] = {
      {Plant::link_at_file, "link at the file"},
      {Plant::link_at_old_temp_name, "link at <file>.tmp"},
      {Plant::second_name_of_victim, "the file a second name of another file"},
      {Plant::fifo_at_file, "FIFO at the file"},
      {Plant::fifo_at_old_temp_name, "FIFO at <file>.tmp"},
  };
  for (const Writer& writer : writers()) {
    for (const auto& [plant, plant_name] : plants) {
      SCOPED_TRACE(std::string(writer.name) + ", " + plant_name);
      test::TempDir home;
      const fs::path file = home / writer.relative.string();
      const fs::path old_temp = file.string() + ".tmp";
      fs::create_directories(file.parent_path());
      // Kept in the home folder and not beside the written file, so it stays out of the entry
      // count at the end.
      const fs::path victim = home / "victim";
      std::ofstream(victim) << "keep\n";
      // Declared outside the switch so that the FIFO lives until the write and the checks are
      // over.
      std::optional<test::PlantedFifo> fifo;
      switch (plant) {
        case Plant::link_at_file:
          fs::create_symlink(victim, file);
          break;
        case Plant::link_at_old_temp_name:
          fs::create_symlink(victim, old_temp);
          break;
        case Plant::second_name_of_victim:
          // Both names share one inode, so truncating and rewriting the file in place would change
          // the victim as well; only replacing the name leaves it alone.
          fs::create_hard_link(victim, file);
          break;
        case Plant::fifo_at_file:
          fifo.emplace(file);
          break;
        case Plant::fifo_at_old_temp_name:
          fifo.emplace(old_temp);
          break;
      }
      const auto write = [&] { writer.write(home.path()); };
      if (fifo) {
        // Opening a FIFO for writing blocks while nobody reads it, so the write goes through a
        // helper that reports whether the call came back.
        ASSERT_TRUE(fifo->call_returns(write));
      } else {
        write();
      }
      EXPECT_EQ(test::read_file(victim), "keep\n");
      struct stat info {};
      // lstat does not follow links, so a symlink still in place would show up as a link and fail
      // the regular file check. A link count of 1 proves that the file no longer shares its inode
      // with the victim.
      ASSERT_EQ(::lstat(file.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_nlink, 1u);
      EXPECT_EQ(info.st_mode & 0777, writer.mode);
      EXPECT_EQ(test::read_file(file).rfind(writer.starts_with, 0), 0u) << test::read_file(file);
      // Only the file itself, the victim and what was planted remain: no temporary left.
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path()))
        ++entries;
      // A plant at the file's own name is replaced by the write, leaving 1 entry. A plant at the
      // .tmp name must stay untouched beside the file, making 2.
      const bool planted_beside =
          plant == Plant::link_at_old_temp_name || plant == Plant::fifo_at_old_temp_name;
      EXPECT_EQ(entries, 1u + (planted_beside ? 1u : 0u));
    }
  }
}

// The writer does not create the parent folder. The home must still be empty afterwards, which
// rules out both a new folder and a stray temporary, and the error has to name the path.
TEST(FileWrites, AMissingFolderFailsAndLeavesNothing) {
  test::TempDir home;
  auto written = write_file_atomically(home / "missing" / "file", "x", 0600);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().message.find(home.path().string()), std::string::npos)
      << written.error().message;
  EXPECT_TRUE(fs::is_empty(home.path()));
}

}  // namespace
}  // namespace ql
