/*
 * Prepares speech ahead of the keys and hands it to the engine in numbered slots. The setters only
 * store their value and queue one render(), which works out the texts wanted now, drops other
 * samples and requests the missing ones. Results arrive one text at a time in rendered(), and
 * publish() passes the current set to the engine. A key press therefore only looks up a slot
 * number.
 */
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
    auto renderer = std::make_unique<SpeechRenderer>(setup, m_engine.format());
    if (const QString folder = renderer->folderError(); !folder.isEmpty())
        return folder;
    // Set only after both checks pass; while it is null, renderLater() does nothing, so the
    // setters can run before this and the call below picks up what they stored.
    m_renderer = std::move(renderer);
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
    // Switching the sound off drops a waiting name, and switching it on again does not bring it
    // back.
    m_namePending = m_namePending && on;
}

void SpokenWords::setSentence(const QByteArray &sentence)
{
    m_sentence = sentence;
    m_phrases.clear();
    // Until render() has split the new sentence, this makes keyTyped() answer -1.
    m_phrasesStale = true;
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

bool SpokenWords::isReady(const QString &text) const
{
    const SpeechRenderer::Samples samples = m_rendered.value(text);
    // A text can be in m_rendered with null or empty samples: that counts as done for ready(), but
    // there is nothing to play.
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
    m_renderedPhrases = 0;
    if (m_on) {
        if (m_phrasesStale) {
            m_phrases = splitPhrases(m_sentence);
            m_phrasesStale = false;
        }
        qsizetype characters = 0;
        const auto want = [&](const QString &text) {
            // Blank and repeated texts are not requested and do not add to the character count.
            if (!text.trimmed().isEmpty() && !wanted.contains(text)) {
                wanted.append(text);
                characters += text.size();
            }
        };
        want(m_name);
        want(m_goodbye);
        for (const Phrase &phrase : std::as_const(m_phrases)) {
            // Stopping at the first phrase that does not fit keeps the rendered ones an unbroken
            // run from the start. With 1990 characters counted, a phrase of 10 still fits (2000),
            // but one of 11 ends the loop.
            if (characters + phrase.text.size() > MaxRenderedCharacters)
                break;
            want(phrase.text);
            // Repeated phrases count here too, so this stays an index limit into m_phrases.
            ++m_renderedPhrases;
        }
    } else {
        m_phrases.clear();
        m_phrasesStale = true;
    }
    m_wanted = QSet<QString>(wanted.begin(), wanted.end());
    // Only what the current texts need is kept.
    for (auto it = m_rendered.begin(); it != m_rendered.end();)
        it = m_wanted.contains(it.key()) ? std::next(it) : m_rendered.erase(it);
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
    // With nothing requested, no result will come to trigger the signal in rendered().
    if (missing.isEmpty())
        emit allReady();
}

void SpokenWords::rendered(const QString &text, const SpeechRenderer::Samples &samples)
{
    // The wanted texts may have changed since this one was requested.
    if (!m_wanted.contains(text) || m_rendered.contains(text))
        return;
    m_rendered.insert(text, samples);
    publishLater();
    if (m_namePending && text == m_name) {
        m_namePending = false;
        // The engine needs the name's samples before sayName() plays its slot, so this cannot wait
        // for the queued publish.
        publish();
        sayName();
    }
    if (ready())
        emit allReady();
}

// Phrases come back a few at a time: one new set for each round of the event loop.
void SpokenWords::publishLater()
{
    if (m_publishPending)
        return;
    m_publishPending = true;
    QTimer::singleShot(0, this, &SpokenWords::publish);
}

void SpokenWords::publish()
{
    m_publishPending = false;
    std::vector<PlayerState::PhraseSamples> phrases;
    phrases.reserve(std::size_t(FirstPhraseSlot + m_renderedPhrases));
    // The order must match the slot constants; a text not rendered yet gives a null entry, which
    // keeps later phrases at their numbers.
    phrases.push_back(m_rendered.value(m_name));
    phrases.push_back(m_rendered.value(m_goodbye));
    for (qsizetype i = 0; i < m_renderedPhrases; ++i)
        phrases.push_back(m_rendered.value(m_phrases.at(i).text));
    m_engine.setPhrases(std::move(phrases));
}

bool SpokenWords::ready() const
{
    if (!m_renderer || !m_on)
        return true;
    if (m_renderPending)
        return false;
    return std::all_of(m_wanted.begin(), m_wanted.end(),
                       [this](const QString &text) { return m_rendered.contains(text); });
}

int SpokenWords::keyTyped(qsizetype from, qsizetype wholeTo)
{
    m_namePending = false;
    if (!m_on || m_phrasesStale)
        return -1;
    const std::optional<qsizetype> phrase = phraseEndingIn(m_phrases, from, wholeTo);
    if (!phrase || *phrase >= m_renderedPhrases || !isReady(m_phrases.at(*phrase).text))
        return -1;
    // The third phrase has index 2 and so plays from slot 4.
    return FirstPhraseSlot + int(*phrase);
}

void SpokenWords::sayName()
{
    if (!m_on || !m_soundOn || !m_renderer)
        return;
    if (isReady(m_name))
        m_engine.playPhrase(NameSlot);
    else
        m_namePending = !m_name.trimmed().isEmpty();
}

void SpokenWords::sayGoodbye()
{
    // A name still waiting must not sound after the goodbye.
    m_namePending = false;
    if (m_on && m_soundOn && isReady(m_goodbye))
        m_engine.playPhrase(GoodbyeSlot);
}
