#include "mainwindow/spokenwords.h"

#include "sound/soundengine.h"

#include <QTimer>

#include <algorithm>

SpokenWords::SpokenWords(SoundEngine &engine, QObject *parent) : QObject(parent), m_engine(engine)
{}

SpokenWords::~SpokenWords() = default;

QString SpokenWords::start(const SpeechSetup &setup)
{
    const QString reason = speechUnavailableReason(setup);
    if (!reason.isEmpty())
        return reason;
    m_renderer = std::make_unique<SpeechRenderer>(setup, m_engine.format());
    renderLater();
    return {};
}

void SpokenWords::setOn(bool on)
{
    m_on = on;
    m_namePending = false;
    renderLater();
}

void SpokenWords::setSoundOn(bool on)
{
    m_soundOn = on;
    m_namePending = m_namePending && on;
}

void SpokenWords::setSentence(const QByteArray &sentence)
{
    m_phrases = splitPhrases(sentence);
    renderLater();
}

void SpokenWords::setName(const QString &name)
{
    m_name = name;
    renderLater();
}

void SpokenWords::setGoodbye(const QString &words)
{
    m_goodbye = words;
    renderLater();
}

QStringList SpokenWords::spokenTexts() const
{
    QStringList texts;
    texts.reserve(m_phrases.size() + 2);
    for (const Phrase &phrase : m_phrases)
        texts.append(phrase.text);
    texts << m_name << m_goodbye;
    return texts;
}

bool SpokenWords::isReady(const QString &text) const
{
    const SpeechRenderer::Samples samples = m_rendered.value(text);
    return samples && !samples->empty();
}

// Changes come in groups (a dialog's OK sets the name and the sentence): one render for them.
void SpokenWords::renderLater()
{
    if (m_renderPending || !m_renderer)
        return;
    m_renderPending = true;
    QTimer::singleShot(0, this, &SpokenWords::render);
}

void SpokenWords::render()
{
    m_renderPending = false;
    QStringList wanted;
    if (m_on) {
        for (const QString &text : spokenTexts()) {
            if (!text.trimmed().isEmpty() && !wanted.contains(text))
                wanted.append(text);
        }
    }
    // Only what the current texts need is kept.
    for (auto it = m_rendered.begin(); it != m_rendered.end();)
        it = wanted.contains(it.key()) ? std::next(it) : m_rendered.erase(it);
    QStringList missing;
    for (const QString &text : std::as_const(wanted)) {
        if (!m_rendered.contains(text))
            missing.append(text);
    }
    m_renderer->render(missing, this,
                       [this](const QString &text, const SpeechRenderer::Samples &samples) {
                           rendered(text, samples);
                       });
    publish();
    if (missing.isEmpty())
        emit allReady();
}

void SpokenWords::rendered(const QString &text, const SpeechRenderer::Samples &samples)
{
    if (!m_on || m_rendered.contains(text) || !spokenTexts().contains(text))
        return;
    m_rendered.insert(text, samples);
    publish();
    if (m_namePending && text == m_name) {
        m_namePending = false;
        sayName();
    }
    if (ready())
        emit allReady();
}

void SpokenWords::publish()
{
    std::vector<PlayerState::PhraseSamples> phrases;
    for (const QString &text : spokenTexts())
        phrases.push_back(m_rendered.value(text));
    m_engine.setPhrases(std::move(phrases));
}

bool SpokenWords::ready() const
{
    if (!m_renderer || !m_on)
        return true;
    const QStringList texts = spokenTexts();
    return std::all_of(texts.begin(), texts.end(), [this](const QString &text) {
        return text.trimmed().isEmpty() || m_rendered.contains(text);
    });
}

int SpokenWords::keyTyped(qsizetype from, qsizetype wholeTo)
{
    m_namePending = false;
    if (!m_on)
        return -1;
    const std::optional<qsizetype> phrase = phraseEndingIn(m_phrases, from, wholeTo);
    return phrase && isReady(m_phrases.at(*phrase).text) ? int(*phrase) : -1;
}

void SpokenWords::sayName()
{
    if (!m_on || !m_soundOn || !m_renderer)
        return;
    if (isReady(m_name))
        m_engine.playPhrase(nameSlot());
    else
        m_namePending = !m_name.trimmed().isEmpty();
}

void SpokenWords::sayGoodbye()
{
    m_namePending = false;
    if (m_on && m_soundOn && isReady(m_goodbye))
        m_engine.playPhrase(nameSlot() + 1);
}
