/*
 * Pins down how Vector grows, copies, moves and constructs its elements, and how StringPairList
 * finds and inserts pairs by key. The cases compare capacities as exact numbers, so a change to
 * the growth steps shows here at once. Several hand a container a reference into its own array
 * just as that array is replaced. The allocation failure runs in a child process, because it
 * lowers a process limit and ends in a fatal exit.
 */
#include "util/StringPairList.h"
#include "util/Vector.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

using VLUtil::String;
using VLUtil::Vector;

TEST(Vector, KeepsOneSlotFree) {
    Vector<int> v;
    EXPECT_EQ(4, v.capacity());
    for (int i = 0; i < 3; ++i)
        v.add(i);
    EXPECT_EQ(4, v.capacity());
    // The fourth element would take the last of the 4 slots, so the array doubles to 8 already; 4
    // slots hold three elements at most.
    v.add(3);
    EXPECT_EQ(8, v.capacity());
    EXPECT_EQ(4, v.size());

    // Doubling a capacity of 0 would stay at 0, so the first add has to reach 4 slots some other
    // way.
    Vector<int> none(0);
    none.add(7);
    EXPECT_EQ(4, none.capacity());
    EXPECT_EQ(7, none[0]);
}

TEST(Vector, ReserveCopyAndRemove) {
    Vector<String> v(2);
    v.add("a");
    v.add("b");
    v.add("c");
    EXPECT_EQ(4, v.capacity()); // 2, then 4 when the second element filled the last slot
    v.reserve(3);
    EXPECT_EQ(4, v.capacity());
    v.reserve(10);
    EXPECT_EQ(10, v.capacity());
    EXPECT_EQ(String("c"), v[2]);

    Vector<String> copy(v);
    EXPECT_EQ(v.capacity(), copy.capacity());
    v.remove(0);
    EXPECT_EQ(2, v.size());
    EXPECT_EQ(String("b"), v[0]);
    EXPECT_EQ(String("c"), v[1]);
    EXPECT_EQ(3, copy.size());
    EXPECT_EQ(String("a"), copy[0]);

    String joined;
    for (const String& s : copy)
        joined += s;
    EXPECT_EQ(String("abc"), joined);
}

TEST(Vector, AddingOwnElementSurvivesGrowth) {
    Vector<String> v;
    v.add("first");
    for (int i = 0; i < 10; ++i)
        v.add(v[0]); // each growth frees the array the argument lives in
    ASSERT_EQ(11, v.size());
    for (const String& s : v)
        EXPECT_EQ(String("first"), s);
}

TEST(Vector, MovingOwnElementInSurvivesGrowth) {
    Vector<String> v;
    v.add("first");
    v.add("second");
    v.add("third"); // the last free slot but one: the next add grows the array
    // This add replaces the array of 4 while its argument still refers into it. v[1] is left out
    // of the checks below because it has been moved from.
    v.add(std::move(v[1]));
    ASSERT_EQ(4, v.size());
    EXPECT_EQ(8, v.capacity());
    EXPECT_EQ(String("second"), v[3]);
    EXPECT_EQ(String("first"), v[0]);
    EXPECT_EQ(String("third"), v[2]);
}

TEST(StringPairList, KeyTakenFromTheListSurvivesGrowth) {
    VLUtil::StringPairList list;
    list.add({"name", "value one"});
    list.add({"other", "value two"});
    list.add({"third", "x"});
    // A key that is a value of the list, inserted while the array grows.
    list.lookupOrInsert(list[1].value) = "set";
    ASSERT_EQ(4, list.size());
    EXPECT_EQ(String("value two"), list[3].key);
    EXPECT_EQ(String("set"), list[3].value);
    EXPECT_EQ(String("value two"), list[1].value);
}

TEST(Vector, ElementsOfANewArrayAreConstructed) {
    Vector<String> v(5);
    for (int i = 0; i < v.capacity(); ++i)
        EXPECT_EQ(String(), v.data()[i]);
}

TEST(StringPairList, LookupAndInsertKeepOrder) {
    VLUtil::StringPairList list;
    list.add({"name", "first"});
    list.add({"type", "app"});
    EXPECT_EQ(1, list.indexOf("type"));
    EXPECT_EQ(-1, list.indexOf("missing"));
    EXPECT_EQ(nullptr, list.find("missing"));
    ASSERT_NE(nullptr, list.find("name"));
    EXPECT_EQ(String("first"), *list.find("name"));

    list.lookupOrInsert("type") = "lib";
    EXPECT_EQ(2, list.size());
    // A missing key is appended with an empty value, and the reference returned is to that new
    // value.
    EXPECT_EQ(String(""), list.lookupOrInsert("added"));
    ASSERT_EQ(3, list.size());
    EXPECT_EQ(String("added"), list[2].key);
    EXPECT_EQ(String("lib"), list[1].value);
}

#if defined(__SANITIZE_ADDRESS__)
#define VL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_UNDER_ASAN 1
#endif
#endif

TEST(Vector, AllocationFailureIsTheKitsFatalReport) {
#ifdef VL_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    auto result = TestSupport::runInChild([] {
        // The request of 512 MiB, 536870912 bytes, still fits an int, so it is the allocation that
        // fails under the 256 MiB limit and not the arithmetic.
        rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        Vector<char> v;
        v.reserve(512 << 20);
    });
    EXPECT_EQ(6, result.exitCode);
    EXPECT_EQ("BFE 6 Vector.h:149\nError code 6\n", result.output);
#endif
}

} // namespace
