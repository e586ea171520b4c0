#include "core/OnlineForm.h"

#include <cstddef>
#include <vector>

namespace qov {
namespace {

// Keeps List1 and the bar's value while no form is there to hold them.
class MemoryForm final : public OnlineForm {
public:
    void SetProgressMax(long) override {}
    void SetProgressValue(long value) override { value_ = value; }
    long ProgressValue() const override { return value_; }
    void SetProgressVisible(bool) override {}
    long ListCount() const override { return static_cast<long>(items_.size()); }
    std::string ListItem(long index) const override { return items_.at(static_cast<size_t>(index)).text; }
    bool ListSelected(long index) const override { return items_.at(static_cast<size_t>(index)).selected; }
    void SetListSelected(long index, bool selected) override { items_.at(static_cast<size_t>(index)).selected = selected; }
    void AddListItem(const std::string& text) override { items_.push_back({text, false}); }
    void RemoveListItem(long index) override {
        items_.at(static_cast<size_t>(index));  // an index past the list fails like the others
        items_.erase(items_.begin() + static_cast<ptrdiff_t>(index));
    }
    void SetControlVisible(const std::string&, bool) override {}
    void SetControlEnabled(const std::string&, bool) override {}
    void SetMousePointer(int) override {}

private:
    struct Item {
        std::string text;
        bool selected;
    };
    std::vector<Item> items_;
    long value_ = 0;
};

MemoryForm g_memoryForm;
OnlineForm* g_form = nullptr;

}  // namespace

OnlineForm& Online() { return g_form ? *g_form : g_memoryForm; }

void SetOnlineForm(OnlineForm* form) { g_form = form; }

}  // namespace qov
