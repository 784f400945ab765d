#include "TempDir.h"

#include "base/Stream.h"
#include "sdl/StreamAdapter.h"

#include <gtest/gtest.h>

using Base::MemStreamC;
using Base::Seek;

TEST(StreamAdapter, ReadsWholeObjectsAndSeeksLikeStdio) {
    // The adapter logs its failures: keep log.txt out of the source tree.
    TestSupport::TempDir dir;
    TestSupport::ScopedCurrentDirectory here{dir.path()};
    std::string data;
    for (char i = 0; i < 14; ++i)
        data += i;
    MemStreamC stream(data.data(), 14);
    ASSERT_TRUE(stream.seek(Seek::Start, 4));
    SDL_RWops* rw = Base::streamToRWops(&stream);
    ASSERT_TRUE(rw);
    char buffer[16];
    EXPECT_EQ(2, SDL_RWread(rw, buffer, 4, 5)); // 10 bytes left: two objects of 4
    int position;
    ASSERT_TRUE(stream.tell(position));
    EXPECT_EQ(12, position);
    EXPECT_EQ(0, SDL_RWread(rw, buffer, 0, 5));
    EXPECT_EQ(10, SDL_RWseek(rw, -4, RW_SEEK_END));
    EXPECT_EQ(12, SDL_RWseek(rw, 2, RW_SEEK_CUR));
    EXPECT_EQ(12, SDL_RWseek(rw, 99, RW_SEEK_SET)); // refused: the position stays
    EXPECT_EQ(-1, SDL_RWwrite(rw, "x", 1, 1));
    EXPECT_EQ(0, SDL_RWclose(rw));
    EXPECT_TRUE(stream.isOpen()); // the stream itself is not closed
    EXPECT_EQ(nullptr, Base::streamToRWops(nullptr));
    // An owning source releases its stream when it closes (the leak checker watches this).
    SDL_RWops* owning = Base::streamToRWops(new MemStreamC(data.data(), 14), true);
    ASSERT_TRUE(owning);
    EXPECT_EQ(0, SDL_RWclose(owning));
    MemStreamC closed(nullptr, 0);
    EXPECT_EQ(nullptr, Base::streamToRWops(&closed));
}
