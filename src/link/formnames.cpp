/*
 * Turns a form into its object name and back through one table expanded from KV_FORMS, the list
 * the enum uses, so positions agree.
 */
#include "link/formnames.h"

#include <QString>
#include <iterator>

namespace kv {

namespace {
constexpr QLatin1String Names[] = {
#define KV_FORM_NAME(id, name) QLatin1String(name),
    KV_FORMS(KV_FORM_NAME)
#undef KV_FORM_NAME
};
} // namespace

QLatin1String formName(Form f) { return Names[size_t(f)]; }

std::optional<Form> formNamed(const QString &name)
{
    // The index found is the enum value.
    for (size_t i = 0; i < std::size(Names); ++i)
        if (name.compare(Names[i], Qt::CaseInsensitive) == 0)
            return Form(i);
    return std::nullopt;
}

} // namespace kv
