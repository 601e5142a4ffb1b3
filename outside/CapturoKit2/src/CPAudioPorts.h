// CPAudioPorts: the input and output ends of nodes, the interfaces that say a node has them, and their wiring.
#pragma once

class CPAudioNode;
class CPAudioInputPort;

// An output feeds at most one input; connecting it again moves the link.
// Links name their nodes without holding them: the graph holds its members.
// The graph's queue only.
class CPAudioOutputPort {
public:
    explicit CPAudioOutputPort(CPAudioNode& owner) : m_owner(owner) { }
    ~CPAudioOutputPort();
    CPAudioOutputPort(const CPAudioOutputPort&) = delete;
    CPAudioOutputPort& operator=(const CPAudioOutputPort&) = delete;

    CPAudioNode& owner() const noexcept { return m_owner; }
    CPAudioInputPort* connectedInput() const noexcept { return m_input; }
    void connectToInput(CPAudioInputPort& input);
    void disconnect();

private:
    friend class CPAudioInputPort;
    CPAudioNode& m_owner;
    CPAudioInputPort* m_input = nullptr;
};

class CPAudioInputPort {
public:
    explicit CPAudioInputPort(CPAudioNode& owner) : m_owner(owner) { }
    ~CPAudioInputPort() { disconnect(); }
    CPAudioInputPort(const CPAudioInputPort&) = delete;
    CPAudioInputPort& operator=(const CPAudioInputPort&) = delete;

    CPAudioNode& owner() const noexcept { return m_owner; }
    CPAudioOutputPort* connectedOutput() const noexcept { return m_output; }
    void disconnect()
    {
        if (m_output)
            m_output->disconnect();
    }

private:
    friend class CPAudioOutputPort;
    CPAudioNode& m_owner;
    CPAudioOutputPort* m_output = nullptr;
};

inline CPAudioOutputPort::~CPAudioOutputPort() { disconnect(); }

inline void CPAudioOutputPort::connectToInput(CPAudioInputPort& input)
{
    disconnect();
    input.disconnect();
    m_input = &input;
    input.m_output = this;
}

inline void CPAudioOutputPort::disconnect()
{
    if (m_input)
        m_input->m_output = nullptr;
    m_input = nullptr;
}

// A node that takes audio in.
class CPAudioInput {
public:
    virtual ~CPAudioInput() = default;
    virtual CPAudioInputPort& input() = 0;
};

// A node that gives audio out; output() is null for one whose output is not there (yet).
class CPAudioOutput {
public:
    virtual ~CPAudioOutput() = default;
    virtual CPAudioOutputPort* output() = 0;
};
