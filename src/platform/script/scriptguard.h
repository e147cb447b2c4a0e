#pragma once

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/i18n/translate.h"
#include "platform/script/scripterror.h"

#include <QString>

#include <exception>

namespace qv::script {

// Runs program code on behalf of a script: any failure becomes a script error raised in the
// engine, so no C++ exception ever crosses the JavaScript engine's frames.
template<typename Raise, typename F>
auto guarded(Raise &&raise, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const qv::data::DatabaseError &e) {
        raise(e.message());
    } catch (const ScriptError &e) {
        raise(e.message());
    } catch (const qv::data::Abort &) {
        raise(qv::i18n::tr("Operación cancelada."));
    } catch (const std::exception &e) {
        raise(QString::fromUtf8(e.what()));
    } catch (...) {
        raise(qv::i18n::tr("Error desconocido."));
    }
    return decltype(f())();
}

} // namespace qv::script
