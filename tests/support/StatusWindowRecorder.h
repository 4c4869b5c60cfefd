#pragma once

#include "platform/core/StatusWindow.h"

#include <QStringList>

#include <memory>
#include <vector>

// What the status windows of a test were told.
struct JanelasGravadas {
    int abertas = 0;
    int fechadas = 0;
    QStringList textos;
    std::vector<int> faixas;
    std::vector<int> passos;
};

class JanelaGravadora final : public platform::StatusWindow {
public:
    explicit JanelaGravadora(std::shared_ptr<JanelasGravadas> g) : m_g(std::move(g)) { ++m_g->abertas; }
    void SetText(const QString& text) override { m_g->textos << text; }
    void SetRange(int max) override { m_g->faixas.push_back(max); }
    void Step(int n) override { m_g->passos.push_back(n); }
    void Close() override { ++m_g->fechadas; }

private:
    std::shared_ptr<JanelasGravadas> m_g;
};

// Status windows record what they are told for the lifetime of the guard; the previous factory comes back.
class ScopedStatusWindowRecorder {
public:
    ScopedStatusWindowRecorder() {
        m_previous =
            platform::installStatusWindowFactory([g = m_gravadas] { return std::make_unique<JanelaGravadora>(g); });
    }
    ~ScopedStatusWindowRecorder() { platform::installStatusWindowFactory(m_previous); }
    ScopedStatusWindowRecorder(const ScopedStatusWindowRecorder&) = delete;
    ScopedStatusWindowRecorder& operator=(const ScopedStatusWindowRecorder&) = delete;

    JanelasGravadas* operator->() { return m_gravadas.get(); }
    std::shared_ptr<JanelasGravadas> gravadas() const { return m_gravadas; }

private:
    std::shared_ptr<JanelasGravadas> m_gravadas = std::make_shared<JanelasGravadas>();
    platform::StatusWindowFactory m_previous;
};
