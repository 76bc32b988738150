/*
 * Reaches the VST3 component's own state block through the host's whole project chunk: reading
 * decodes that chunk and takes the base64 text of its "IComponent" child, writing wraps the block
 * in a fresh "VST3PluginState" document and restores it.
 */
#include "Vst3ComponentState.h"

namespace sorvane::host
{
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, block;
    instance.getStateInformation (hostState);
    // A host chunk that is not XML or has no such child gives an empty block.
    if (const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = hostXml->getChildByName ("IComponent"))
            block.fromBase64Encoding (component->getAllSubText());
    return block;
}

void setVst3ComponentState (juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    juce::XmlElement hostXml ("VST3PluginState");
    hostXml.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (hostXml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace sorvane::host
