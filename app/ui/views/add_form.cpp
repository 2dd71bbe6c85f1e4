#include "app/ui/views/account_forms.hpp"

namespace vandorelle::ui::forms {

// The edit form while an existing account is edited, else the add form.
Node AddForm(const Vandorelle& state) { return state.editing ? EditAccountForm(state) : ImapAccountForm(state); }

}  // namespace vandorelle::ui::forms
