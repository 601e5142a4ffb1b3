#include "TNQXMainPopoverController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Check.h"

#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXModelBase.h"
#include "QXPopoverChrome.h"
#include "QXPopoverStyle.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"

using platform::foundation::Value;

std::shared_ptr<TNQXMainPopoverController> TNQXMainPopoverController::make(MarkupDictionary content, std::shared_ptr<QXModelBase> model,
    CGSize bodySize)
{
    TNQXMainPopoverWindow::registerInfoClass();
    MarkupDictionary window = popoverWindowInfo(
        std::move(content), QXPopoverStyle::pointerless(), QXClass("TNQXMainPopoverWindow"), "MarkupFlexHostView", true);
    auto made = QXBuilderRenderer::objectFromMarkup(Value(std::move(window)));
    auto popover = made ? std::dynamic_pointer_cast<TNQXMainPopoverWindow>(made.value()) : nullptr;
    platform::check(popover != nullptr, "TNQXMainPopoverController: the main popover could not be built");
    popover->applyFrame(popover->frameForContentSize(bodySize), false);
    auto controller = std::make_shared<TNQXMainPopoverController>(PassKey {}, popover, std::move(model));
    controller->m_popover->setController(controller);
    return controller;
}

TNQXMainPopoverController::TNQXMainPopoverController(PassKey, std::shared_ptr<TNQXMainPopoverWindow> popover, std::shared_ptr<QXModelBase> model)
    : m_popover(std::move(popover)), m_model(std::move(model))
{
}

void TNQXMainPopoverController::install()
{
    if (m_installed)
        return;
    m_installed = true;
    m_popover->install(m_model);
    std::weak_ptr<TNQXMainPopoverController> weak = weak_from_this();
    m_popover->setBeginResizeCallback([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_resizeCalls.push_back({ResizeCall::Kind::Begin});
        self->m_popover->setQxMotionSuppressed(true);
    });
    m_popover->setResizeCallback([weak](CGFloat delta, bool apply) -> CGFloat {
        auto self = weak.lock();
        if (!self)
            return 0;
        self->m_resizeCalls.push_back({ResizeCall::Kind::Resize, delta, apply});
        return self->m_resizeAnswer ? self->m_resizeAnswer(delta) : delta;
    });
    m_popover->setEndResizeCallback([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_resizeCalls.push_back({ResizeCall::Kind::End});
        self->m_popover->setQxMotionSuppressed(false);
    });
}

SectionResizeDirections TNQXMainPopoverController::allowedResizeDirections(TNQXSectionResizePair pair) const
{
    m_sectionResizeCalls.push_back({SectionResizeCall::Kind::Directions, pair});
    return m_sectionLists[int(pair)].allowed;
}

bool TNQXMainPopoverController::beginSectionResize(TNQXSectionResizePair pair)
{
    m_sectionResizeCalls.push_back({SectionResizeCall::Kind::Begin, pair});
    const SectionListStandIn& list = m_sectionLists[int(pair)];
    if (!list.canBegin)
        return false;
    m_sectionResize = pair;
    m_sectionResizeStartHeight = list.height;
    return true;
}

SectionResizeLimit TNQXMainPopoverController::updateSectionResize(TNQXSectionResizePair pair, CGFloat delta)
{
    m_sectionResizeCalls.push_back({SectionResizeCall::Kind::Update, pair, delta});
    if (m_sectionResize != pair)
        return SectionResizeLimit::None;
    SectionListStandIn& list = m_sectionLists[int(pair)];
    const CGFloat asked = m_sectionResizeStartHeight + std::round(delta);
    list.height = std::clamp(asked, list.minimum, list.largest);
    if (asked - list.height > 10)
        return SectionResizeLimit::Max;
    if (list.height - asked > 10)
        return SectionResizeLimit::Min;
    return SectionResizeLimit::None;
}

void TNQXMainPopoverController::endSectionResize(TNQXSectionResizePair pair)
{
    m_sectionResizeCalls.push_back({SectionResizeCall::Kind::End, pair});
    if (m_sectionResize == pair)
        m_sectionResize.reset();
}

void TNQXMainPopoverController::mainModelSetPinned(TNQXMainModel&, bool pinned)
{
    m_presenterCalls.push_back(pinned ? PresenterCall::Pin : PresenterCall::Unpin);
    TNQXMainPopoverState::shared().setPinned(pinned);
}

void TNQXMainPopoverController::mainModelWillRefreshRowsForWindowWidth(TNQXMainModel&)
{
    m_presenterCalls.push_back(PresenterCall::WillRefreshWidth);
}

void TNQXMainPopoverController::mainModelDidRefreshRowsForWindowWidth(TNQXMainModel&)
{
    m_presenterCalls.push_back(PresenterCall::DidRefreshWidth);
}

void TNQXMainPopoverController::placeSectionRowsNow()
{
    m_presenterCalls.push_back(PresenterCall::PlaceRowsNow);
}
