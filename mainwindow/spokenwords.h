#pragma once

#include "core/phrases.h"
#include "sound/speechrenderer.h"
#include "sound/speechsetup.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class SoundEngine;

// ことば: the current sentence read aloud a phrase at a time, each phrase as the key that types
// its last character sounds, and the baby's name and the goodbye. All of it is rendered ahead,
// off the window's thread, whenever the sentence, the name or the item changes, and kept in
// memory for as long as it is wanted; what is not ready yet is skipped without a sound. Off,
// nothing is split, rendered or held.
class SpokenWords final : public QObject
{
    Q_OBJECT

public:
    // What is rendered of a sentence at most, in characters, the phrases taken in order:
    // about 10 MiB of speech at the default sound's rate, and minutes of rendering. Phrases
    // past it say nothing.
    static constexpr qsizetype MaxRenderedCharacters = 2000;

    explicit SpokenWords(SoundEngine &engine, QObject *parent = nullptr);
    ~SpokenWords() override;

    // From now on, while on, what is to be said is rendered with `setup`. Empty when it can
    // speak, else why not, in Japanese for the item's tip; then nothing is ever said.
    QString start(const SpeechSetup &setup);
    bool canSpeak() const { return m_renderer != nullptr; }

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // With the key sound off nothing is said either (what is rendered stays ready).
    void setSoundOn(bool on);

    void setSentence(const QByteArray &sentence);
    void setName(const QString &name);
    void setGoodbye(const QString &words);

    // A key showed whole every character of the sentence before byte `wholeTo` that was not
    // shown before byte `from` (TypedKey): the phrase number for SoundEngine::play() when that
    // completes a phrase that is ready, else -1.
    int keyTyped(qsizetype from, qsizetype wholeTo);
    // The name or the goodbye, at once when ready. The name not yet ready is said once it is,
    // unless a key comes first.
    void sayName();
    void sayGoodbye();

    // Everything to be said is rendered (or there is nothing to render).
    bool ready() const;

signals:
    void allReady();

private:
    // The engine's phrase numbers: the name, the goodbye, then the sentence's phrases.
    static constexpr int NameSlot = 0;
    static constexpr int GoodbyeSlot = 1;
    static constexpr int FirstPhraseSlot = 2;

    void renderLater();
    void render();
    void rendered(const QString &text, const SpeechRenderer::Samples &samples);
    void publishLater();
    void publish();
    bool isReady(const QString &text) const;

    SoundEngine &m_engine;
    std::unique_ptr<SpeechRenderer> m_renderer;
    bool m_on = false;
    bool m_soundOn = true;
    bool m_renderPending = false;
    bool m_publishPending = false;
    bool m_namePending = false;
    QByteArray m_sentence;
    // The sentence's phrases, split when on; as many of them as are rendered.
    QList<Phrase> m_phrases;
    bool m_phrasesStale = true;
    qsizetype m_renderedPhrases = 0;
    QString m_name;
    QString m_goodbye;
    QSet<QString> m_wanted;
    QHash<QString, SpeechRenderer::Samples> m_rendered;
};
