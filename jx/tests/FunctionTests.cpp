// jx::Function ownership (copies, moves, destruction) and jx::bind on member functions.
#include "jx/Function.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Counts live copies of itself, so that leaks and double deletes of the held callable show.
struct Counted {
    // Shared by all instances, so a test must end with the count it started from.
    static inline int alive = 0;
    int value;
    explicit Counted(int value) : value(value) { ++alive; }
    // Declaring the copy constructor and destructor suppresses the implicit move constructor, so
    // moving a Counted also lands here and is counted.
    Counted(const Counted& other) : value(other.value) { ++alive; }
    ~Counted() { --alive; }
    int operator()(int x) const { return value + x; }
};

TEST(Function, EmptyFunctionsTestFalse) {
    jx::Function<int(int)> byDefault;
    jx::Function<int(int)> fromNull = nullptr;
    EXPECT_FALSE(byDefault);
    EXPECT_FALSE(fromNull);
    jx::Function<int(int)> set = [](int x) { return x; };
    EXPECT_TRUE(set);
    set.reset();
    EXPECT_FALSE(set);
}

TEST(Function, CallingAnEmptyFunctionIsHarmless) {
    jx::Function<int()> number;
    jx::Function<std::string()> text;
    jx::Function<void(int)> action;
    // An empty function returns a value-initialized result, 0 for int and "" for a string; with a
    // void result the call simply does nothing.
    EXPECT_EQ(number(), 0);
    EXPECT_EQ(text(), "");
    action(3);
}

TEST(Function, CallsTheHeldCallableWithItsArguments) {
    std::string seen;
    jx::Function<int(const std::string&, int)> f = [&seen](const std::string& s, int n) {
        seen = s;
        return n * 2;
    };
    EXPECT_EQ(f("abc", 21), 42);
    EXPECT_EQ(seen, "abc");
}

TEST(Function, ReferenceArgumentsReachTheCaller) {
    // If the wrapper passed a copy of the argument along, the caller's flag would stay false.
    jx::Function<void(bool&)> markHandled = [](bool& handled) { handled = true; };
    bool handled = false;
    markHandled(handled);
    EXPECT_TRUE(handled);
}

TEST(Function, CopiesAreIndependent) {
    // The counter lives inside the callable, so each result tells how often that particular copy
    // has run.
    jx::Function<int()> original = [n = 0]() mutable { return ++n; };
    EXPECT_EQ(original(), 1);
    // Held on the heap so that the copy can be destroyed early, by the reset below, while the
    // original goes on counting.
    auto copy = std::make_unique<jx::Function<int()>>(original);
    EXPECT_EQ((*copy)(), 2); // the copy starts from the state at copy time
    EXPECT_EQ(original(), 2);
    {
        jx::Function<int()> doomed = original;
        EXPECT_EQ(doomed(), 3);
    }
    EXPECT_EQ(original(), 3);
    copy.reset();
    EXPECT_EQ(original(), 4);
}

TEST(Function, OwnsExactlyOneCallablePerFunction) {
    ASSERT_EQ(Counted::alive, 0);
    {
        jx::Function<int(int)> a = Counted(1);
        // The temporary Counted(1) is already gone here; only the copy owned by a remains.
        EXPECT_EQ(Counted::alive, 1);
        jx::Function<int(int)> b = a;
        EXPECT_EQ(Counted::alive, 2);
        // The move hands over the held callable without creating another, so the count stays at 2
        // and a is left empty.
        jx::Function<int(int)> c = std::move(a);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_FALSE(a);
        EXPECT_EQ(c(1), 2);
        b = Counted(10); // replaces and frees the old callable
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(b(1), 11);
        b = c;
        EXPECT_EQ(Counted::alive, 2);
        // b now holds a copy of c's callable with value 1, so 1 + 5 = 6; the one with value 10 has
        // been freed.
        EXPECT_EQ(b(5), 6);
        b = b; // self-assignment keeps the callable
        EXPECT_EQ(b(5), 6);
    }
    EXPECT_EQ(Counted::alive, 0);
}

struct Named {
    std::string name;
    std::string greet(const std::string& who) { return name + " greets " + who; }
    int length() const { return int(name.size()); }
};

// Its vtable pointer and filler give the Animal part of Bird a nonzero offset.
struct Padding {
    virtual ~Padding() = default;
    long long filler[3] = {};
};

struct Animal {
    virtual ~Animal() = default;
    virtual std::string sound() { return "..."; }
    int legs = 4;
    int legCount() { return legs; }
};

// Animal sits behind Padding, so a bound Animal member needs the this-adjustment.
struct Bird : Padding, Animal {
    // Differs from Animal's default of 4, so a result of 2 shows that the call read the real
    // Animal part of this Bird.
    Bird() { legs = 2; }
    std::string sound() override { return "tweet"; }
};

TEST(Bind, CallsTheMemberOnTheObject) {
    Named named{"Ada"};
    // Only the address is bound, so named must outlive greet.
    jx::Function<std::string(const std::string&)> greet = jx::bind(&Named::greet, &named);
    EXPECT_EQ(greet("Bob"), "Ada greets Bob");
    named.name = "Eve"; // bound to the object, not a copy of it
    EXPECT_EQ(greet("Bob"), "Eve greets Bob");
}

TEST(Bind, AcceptsConstMembers) {
    const Named named{"four"};
    jx::Function<int()> length = jx::bind(&Named::length, &named);
    EXPECT_EQ(length(), 4);
}

TEST(Bind, AdjustsToTheBaseThatDeclaresTheMember) {
    Bird bird;
    // The member pointer belongs to Animal but the object is a Bird, so the address has to be
    // converted to the Animal base, not merely reinterpreted, before the call.
    jx::Function<int()> legs = jx::bind(&Animal::legCount, &bird);
    jx::Function<std::string()> sound = jx::bind(&Animal::sound, &bird);
    EXPECT_EQ(legs(), 2);
    EXPECT_EQ(sound(), "tweet"); // virtual members still dispatch
}

} // namespace
