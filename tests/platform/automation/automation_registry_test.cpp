// Classes by name, the COM count per thread, calls on absent objects.
#include "platform/automation/automation.h"
#include "platform/automation/script_control.h"

#include "tests/support/text_printer.h"

#include <gtest/gtest.h>

#include <thread>

namespace kesmora::platform {
namespace {

// A minimal object with one read-write integer member, "Value", used to test registration and name
// dispatch.
class Counter : public AutomationObject {
public:
    bool Put(std::string_view member, const Variant& value) override {
        // Names go through SameMember. The test below reaches this member as "value" and as
        // "VALUE".
        if (!SameMember(member, "Value"))
            return false;
        // The value is narrowed through VariantToInt32, so a value that does not convert is stored
        // as 0.
        value_ = VariantToInt32(value);
        return true;
    }
    bool Get(std::string_view member, Variant* result) override {
        if (!SameMember(member, "Value"))
            return false;
        *result = Variant(value_);
        return true;
    }
    // Counter has no methods, so every call fails, including a call named after the property.
    bool Call(std::string_view, const std::vector<Variant>&, Variant*) override { return false; }

private:
    std::int32_t value_ = 0;
};

// COM initialised for the length of one test.
struct ComScope {
    // Pairs CoInitialize with CoUninitialize, so the count is balanced even when an ASSERT leaves
    // the test early.
    ComScope() { CoInitialize(); }
    ~ComScope() { CoUninitialize(); }
};

TEST(RegistryTest, ClassesByNameInAnyCase) {
    ComScope com;
    EXPECT_TRUE(
        RegisterObjectClass("Kesmora.TestCounter", [] { return std::make_shared<Counter>(); }));
    EXPECT_FALSE(RegisterObjectClass("kesmora.testcounter", [] {
        return std::make_shared<Counter>();
    })) << "a taken name, in another case";
    // A default-constructed, empty factory is refused.
    EXPECT_FALSE(RegisterObjectClass("Kesmora.Empty", ObjectFactory()));

    // Creation finds the class by name in any case.
    const ObjectRef a = CreateObject("KESMORA.TESTCOUNTER");
    const ObjectRef b = CreateObject("Kesmora.TestCounter");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "each creation makes a new object";
    EXPECT_TRUE(PutProperty(a, "value", Variant(std::int32_t{5})));
    Variant v;
    EXPECT_TRUE(GetProperty(a, "VALUE", &v));
    EXPECT_EQ(VariantToInt32(v), 5);

    // An unknown name gives null. The script control and regular-expression classes are available
    // without any registration by the test.
    EXPECT_EQ(CreateObject("Kesmora.NoSuchClass"), nullptr);
    EXPECT_NE(CreateObject(kScriptControlClass), nullptr);
    EXPECT_NE(CreateObject(kRegExpClass), nullptr);
}

// The result starts at 99 and must keep that value through every failing call, including calls on
// a null object.
TEST(RegistryTest, FailuresLeaveTheResultAlone) {
    ComScope com;
    const ObjectRef counter = std::make_shared<Counter>();
    Variant result(std::int32_t{99});
    EXPECT_FALSE(GetProperty(counter, "Missing", &result));
    EXPECT_FALSE(CallMethod(counter, "Value", {}, &result));
    EXPECT_FALSE(PutProperty(counter, "Missing", Variant()));
    EXPECT_FALSE(GetProperty(nullptr, "Value", &result));
    EXPECT_FALSE(CallMethod(nullptr, "Value", {}, &result));
    EXPECT_FALSE(PutProperty(nullptr, "Value", Variant()));
    EXPECT_EQ(VariantToInt32(result), 99);
}

TEST(RegistryTest, CreationNeedsComOnTheCallingThread) {
    // The count must start at zero on this thread. The fixtures and ComScope in the other tests
    // balance their own calls.
    ASSERT_EQ(CoInitializeCount(), 0);
    EXPECT_EQ(CreateObject(kRegExpClass), nullptr);
    // The first call returns kSOk and a repeat returns kSFalse. Both raise the count to 2, so two
    // CoUninitialize calls are needed to reach zero.
    EXPECT_EQ(CoInitialize(), kSOk);
    EXPECT_EQ(CoInitialize(), kSFalse);
    EXPECT_EQ(CoInitializeCount(), 2);
    EXPECT_NE(CreateObject(kRegExpClass), nullptr);

    int otherThreadCount = -1;
    bool otherThreadCreated = true;
    // The count is kept per thread: a new thread starts at zero and cannot create objects while
    // this thread holds two.
    std::thread([&] {
        otherThreadCount = CoInitializeCount();
        otherThreadCreated = CreateObject(kRegExpClass) != nullptr;
    }).join();
    EXPECT_EQ(otherThreadCount, 0);
    EXPECT_FALSE(otherThreadCreated);

    CoUninitialize();
    CoUninitialize();
    CoUninitialize(); // one too many: the count stays at zero
    EXPECT_EQ(CoInitializeCount(), 0);
    EXPECT_EQ(CreateObject(kRegExpClass), nullptr);
}

} // namespace
} // namespace kesmora::platform
