#include "core/FormStatus.h"

namespace qov {
namespace {

class NoForm final : public FormStatus {
public:
    void ShowStatus(const std::string&, const std::string&) override {}
};

NoForm g_noForm;
FormStatus* g_status = nullptr;

}  // namespace

FormStatus& Status() { return g_status ? *g_status : g_noForm; }

void SetFormStatus(FormStatus* status) { g_status = status; }

}  // namespace qov
