// Static data members: one value for the whole process, whatever object reads it.
#pragma once

class TCounter {
    Q_OBJECT
public:
    static int Count; // finds: class-static
    inline static QString Label; // finds: class-static
    static std::vector<TCounter *> Instances; // finds: class-static

private:
    static QMutex Lock; // finds: class-static
};
