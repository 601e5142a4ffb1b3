// The page side of the tour: the window adds the application's class and each step's class to the page body.
var vlGuidewell = {
    stepClass: null,
    addBodyClass: function (name) {
        document.body.classList.add(name);
        if (name.indexOf("step") === 0 || vlGuidewell.appClassSet) vlGuidewell.stepClass = name;
        vlGuidewell.appClassSet = true;
    },
    clearBodyClass: function () {
        if (vlGuidewell.stepClass) document.body.classList.remove(vlGuidewell.stepClass);
        vlGuidewell.stepClass = null;
    },
    appClassSet: false
};
