// The buffered file stream under every read and write: mixed sizes, the end
// of a short file, and append.
#include "filestream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sysfile_builder.h"

TEST(FileStream, WriteReadBackMixedSizes) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/m";
    std::vector<char> expect;
    {
        QORA_FileStream s(path.c_str(), "w+b");
        for (size_t n : {3u, 4093u, 1u, 9000u, 4096u, 200u, 4095u, 5000u}) {
            std::vector<char> part(n);
            for (size_t i = 0; i < n; ++i) part[i] = static_cast<char>((i * 7 + n) % 251);
            ASSERT_EQ(n, s.Write(part.data(), static_cast<uint32_t>(n)));
            expect.insert(expect.end(), part.begin(), part.end());
        }
        // Seek from the end counts the buffered bytes past the device's end.
        ASSERT_EQ(0, s.Seek(0, SEEK_END));
        EXPECT_EQ(int64_t(expect.size()), s.Tell());
        // Rewrite inside data already on the device, then read everything back.
        s.Seek(4000, SEEK_SET);
        s.Write("xyz", 3);
        std::memcpy(expect.data() + 4000, "xyz", 3);
        s.Seek(0, SEEK_SET);
        std::vector<char> back(expect.size() + 10);
        EXPECT_EQ(expect.size(), s.Read(back.data(), static_cast<uint32_t>(back.size())));
        back.resize(expect.size());
        EXPECT_EQ(expect, back);
        // Inside a block and just short of a buffer: the read takes two refills.
        const uint32_t n = QORA_FileStream::kBufferSize - 1;
        s.Seek(100, SEEK_SET);
        ASSERT_EQ(n, s.Read(back.data(), n));
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + n, expect.begin() + 100));
    }
    EXPECT_EQ(std::string(expect.begin(), expect.end()), fixture::FileText(path));
}

// A short file read twice: the second read finds the block at 0 again, so the
// stream is not at its end. Appending starts at the end of what is there.
TEST(FileStream, ShortFileReadTwiceThenAppendedTo) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/three";
    std::ofstream(path, std::ios::binary) << "abc";
    {
        QORA_FileStream s(path.c_str(), "rb");
        char buffer[10];
        EXPECT_EQ(s.Read(buffer, 10), 3u);
        EXPECT_EQ(s.Read(buffer, 10), 0u);
        EXPECT_FALSE(s.AtEnd());
        EXPECT_EQ(3, s.Tell());
    }
    {
        QORA_FileStream s(path.c_str(), "ab");
        EXPECT_EQ(3, s.Tell());
        s.Write("end", 3);
    }
    EXPECT_EQ(fixture::FileText(path), "abcend");
}
