#include "document/GeneratedMemoryBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Shares of one budget: one that would go over is refused and holds nothing,
// the others keep theirs; a share given back (changed or gone) makes room.
TEST(GeneratedMemoryBudget, SharesAreRefusedPastTheLimitAndGivenBack) {
    auto budget = std::make_shared<GeneratedMemoryBudget>(100);
    GeneratedMemoryBudget::Scope scope(budget);
    GeneratedMemoryShare first;
    std::optional<GeneratedMemoryShare> second;
    second.emplace();
    GeneratedMemoryShare third;

    EXPECT_TRUE(first.Set(60));
    EXPECT_TRUE(second->Set(40));
    EXPECT_EQ(budget->Used(), 100u);
    EXPECT_FALSE(third.Set(1));
    EXPECT_EQ(third.Bytes(), 0u);
    EXPECT_EQ(third.UsedByOthers(), 100u);

    // Growing past the limit refuses the whole share, not just the growth.
    EXPECT_FALSE(second->Set(41));
    EXPECT_EQ(second->Bytes(), 0u);
    EXPECT_EQ(budget->Used(), 60u);
    EXPECT_TRUE(third.Set(40));

    // Absurd sizes are refused without wrapping round.
    EXPECT_FALSE(second->Set(~uint64_t(0)));
    EXPECT_EQ(budget->Used(), 100u);

    EXPECT_TRUE(third.Set(10));
    second.reset();
    EXPECT_EQ(budget->Used(), 70u);
    EXPECT_TRUE(first.Set(90));
    EXPECT_EQ(budget->Used(), 100u);
}

// A share charges the budget that was current when it was made, however
// long it lives; outside every scope that is one process-wide budget.
TEST(GeneratedMemoryBudget, SharesTakeTheBudgetCurrentAtTheirMaking) {
    std::shared_ptr<GeneratedMemoryBudget> outside = GeneratedMemoryBudget::Current();
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->Limit(), GeneratedMemoryBudget::DefaultLimit);
    const uint64_t usedOutside = outside->Used();

    auto document = std::make_shared<GeneratedMemoryBudget>(10);
    auto inner = std::make_shared<GeneratedMemoryBudget>(20);
    std::optional<GeneratedMemoryShare> ofDocument;
    std::optional<GeneratedMemoryShare> ofInner;
    {
        GeneratedMemoryBudget::Scope scope(document);
        EXPECT_EQ(GeneratedMemoryBudget::Current(), document);
        {
            GeneratedMemoryBudget::Scope nested(inner);
            ofInner.emplace();
        }
        EXPECT_EQ(GeneratedMemoryBudget::Current(), document);
        ofDocument.emplace();
    }
    EXPECT_EQ(GeneratedMemoryBudget::Current(), outside);

    EXPECT_TRUE(ofDocument->Set(10));
    EXPECT_TRUE(ofInner->Set(20));
    EXPECT_EQ(document->Used(), 10u);
    EXPECT_EQ(inner->Used(), 20u);
    EXPECT_EQ(outside->Used(), usedOutside);

    // The share keeps its budget alive.
    std::weak_ptr<GeneratedMemoryBudget> watched = document;
    document.reset();
    EXPECT_FALSE(watched.expired());
    ofDocument.reset();
    EXPECT_TRUE(watched.expired());
}
